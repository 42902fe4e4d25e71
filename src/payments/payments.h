// The payment calculator's rounding, shared by both lease computations.
#ifndef VELK_PAYMENTS_PAYMENTS_H
#define VELK_PAYMENTS_PAYMENTS_H

namespace velk::payments {

// The next multiple of 25 above the payment's whole part (the fraction dropped toward zero),
// worked out in 64 bits: 300.00 gives 325, 299.99 gives 300, 0.40 gives 25.
double rounded_payment(double payment);

// BASE to the power EXPONENT, the growth factor of every payment. A whole exponent (a term in
// months) of magnitude up to 65536 is worked out by repeated squaring in double-double and
// rounded once: the correctly rounded power in all but the rarest cases, and the same bits on
// every platform, whose C libraries' pow functions differ in the last place. Any other exponent
// goes to std::pow.
double power(double base, double exponent);

}  // namespace velk::payments

#endif  // VELK_PAYMENTS_PAYMENTS_H
