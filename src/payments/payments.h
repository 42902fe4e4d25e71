// The payment calculator's rounding, shared by both lease computations.
#ifndef VELK_PAYMENTS_PAYMENTS_H
#define VELK_PAYMENTS_PAYMENTS_H

namespace velk::payments {

// The next multiple of 25 above the payment's whole part (the fraction dropped toward zero),
// worked out in 64 bits: 300.00 gives 325, 299.99 gives 300, 0.40 gives 25.
double rounded_payment(double payment);

}  // namespace velk::payments

#endif  // VELK_PAYMENTS_PAYMENTS_H
