// The finance and lease payment calculator. It holds nothing of its own: the MSRP, the lease
// adjustments (residual percentages by term class), the package prices and the options total
// come from the loaded option data at the moment of the call.
#include <cmath>
#include <cstdint>

#include "options/option_data.h"
#include "payments/payments.h"
#include "velk600.h"

namespace velk::payments {

namespace {

constexpr double kPercent = 100.0;
constexpr double kMonthlyRateDivisor = 1200.0;        // 12 months × 100
constexpr double kLeaseRates[3] = {9.5, 9.75, 10.0};  // percent a year, by term class
constexpr double kLeaseShareOfFinanceRate = 0.7;
constexpr double kMonthlySurcharge = 0.0011;
constexpr int64_t kRoundingStep = 25;

// Term class: 1 for exactly 36 months, 2 for exactly 48, 0 for any other term.
int term_class(double term) {
  if (term == 36.0) return 1;
  if (term == 48.0) return 2;
  return 0;
}

// A double-double number: hi + lo, |lo| at most half a unit in the last place of hi.
struct DoubleDouble {
  double hi;
  double lo;
};

// A × B exactly as a double-double (Dekker's product: each factor split into halves of 26 bits,
// whose products are exact in double; no fused multiply-add needed).
DoubleDouble exact_product(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double sa = kSplitter * a;
  const double a_hi = sa - (sa - a);
  const double a_lo = a - a_hi;
  const double sb = kSplitter * b;
  const double b_hi = sb - (sb - b);
  const double b_lo = b - b_hi;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

DoubleDouble times(const DoubleDouble& a, const DoubleDouble& b) {
  const DoubleDouble p = exact_product(a.hi, b.hi);
  const double error = p.lo + (a.hi * b.lo + a.lo * b.hi);
  const double sum = p.hi + error;
  return {sum, error - (sum - p.hi)};
}

}  // namespace

// Repeated squaring over the exponent's bits, from the lowest. The result starts as the factor
// of the lowest set bit (times(1, F) is F itself, bit for bit) and the factor is not squared
// past the highest bit: the same bits as multiplying from 1 with every squaring, in fewer steps.
double power(double base, double exponent) {
  constexpr double kLargestWholeExponent = 65536.0;
  if (!(std::fabs(exponent) <= kLargestWholeExponent) || std::trunc(exponent) != exponent) {
    return std::pow(base, exponent);
  }
  auto n = static_cast<uint32_t>(std::fabs(exponent));
  if (n == 0) return 1.0;
  DoubleDouble factor{base, 0.0};
  for (; (n & 1U) == 0; n >>= 1) factor = times(factor, factor);
  DoubleDouble result = factor;
  while ((n >>= 1) != 0) {
    factor = times(factor, factor);
    if ((n & 1U) != 0) result = times(result, factor);
  }
  const double whole = result.hi + result.lo;
  if (!std::isfinite(whole)) return std::pow(base, exponent);  // out of the double's range
  return exponent < 0.0 ? 1.0 / whole : whole;
}

namespace {

// The payment on AMOUNT at monthly rate R over N months with the system's own factor,
// r × (1 + r)^(n+1) / ((1 + r)^n − 1). Where the factor is 0 ÷ 0 (rate 0) the payment is its
// limit, AMOUNT / N.
double system_payment(double amount, double r, double n) {
  const double growth = power(1.0 + r, n);
  if (growth - 1.0 == 0.0) return amount / n;
  return amount * r * power(1.0 + r, n + 1.0) / (growth - 1.0);
}

// The whole part of a payment, the fraction dropped toward zero; 0 for a non-finite payment,
// and held within ±2^62 so that the rounding below cannot overflow.
int64_t whole_part(double payment) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (!std::isfinite(payment)) return 0;
  if (payment >= kLimit) return static_cast<int64_t>(kLimit);
  if (payment <= -kLimit) return -static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(payment);
}

// The vehicle price: local charges, MSRP, the package's selected options and the package
// price (when the model has a package price list and PACKAGE is in it).
double vehicle_price(int16_t package, double local_charges) {
  const options::LoadedOptionData& data = options::loaded_option_data();
  double price = local_charges + data.msrp + options::options_total(package);
  const double* prices = data.package_prices;
  if (prices != nullptr && options::loaded_package(package) != nullptr) price += prices[package];
  return price;
}

}  // namespace

double rounded_payment(double payment) {
  const int64_t steps = (whole_part(payment) + kRoundingStep) / kRoundingStep;  // toward zero
  const int64_t rounded = steps * kRoundingStep;
  return static_cast<double>(rounded);
}

}  // namespace velk::payments

extern "C" {

double GET_DEALER_LOCAL_CHARGES(double c1, double c2, double c3, double c4, double c5, double c6) {
  return c1 + c2 + c3 + c4 + c5 + c6;
}

int16_t SET_FINANCE_VALS(int16_t package, double deduction1, double deduction2, double c1,
                         double c2, double c3, double c4, double c5, double c6, double tax_rate,
                         double annual_rate, double term, double* tax, double* amount_financed,
                         double* payment, double* total, double* finance_charge,
                         double* local_charges) {
  using namespace velk::payments;
  if (tax == nullptr || amount_financed == nullptr || payment == nullptr || total == nullptr ||
      finance_charge == nullptr || local_charges == nullptr) {
    return 0;  // nowhere to put the figures
  }
  if (term == 0.0) {
    *tax = *amount_financed = *payment = *total = *finance_charge = *local_charges = 0.0;
    return 0;
  }
  *local_charges = GET_DEALER_LOCAL_CHARGES(c1, c2, c3, c4, c5, c6);
  const double price = vehicle_price(package, *local_charges);
  *tax = tax_rate / kPercent * price;
  *total = *tax + price;
  *amount_financed = *total - deduction1 - deduction2;
  const double r = annual_rate / kMonthlyRateDivisor;
  *payment = system_payment(*amount_financed, r, term);
  *finance_charge = *payment * term - *amount_financed;
  return 1;
}

int16_t SET_LEASE_VALS(int16_t package, double deduction1, double deduction2, double c1, double c2,
                       double c3, double c4, double c5, double c6, double tax_rate, double term,
                       double* monthly_tax, double* payment, double* gross_cap_cost,
                       double* lease_charge, double* local_charges, double* rounded,
                       double* residual) {
  using namespace velk::payments;
  if (monthly_tax == nullptr || payment == nullptr || gross_cap_cost == nullptr ||
      lease_charge == nullptr || local_charges == nullptr || rounded == nullptr ||
      residual == nullptr) {
    return 0;  // nowhere to put the figures
  }
  if (term == 0.0) {
    *monthly_tax = *payment = *gross_cap_cost = *lease_charge = *local_charges = *rounded =
        *residual = 0.0;
    return 0;
  }
  *local_charges = GET_DEALER_LOCAL_CHARGES(c1, c2, c3, c4, c5, c6);
  *gross_cap_cost = vehicle_price(package, *local_charges);
  const int k = term_class(term);
  *residual = velk::options::lease_adjustment(static_cast<int16_t>(k)) / kPercent * *gross_cap_cost;
  const double net_cap_cost = *gross_cap_cost - *residual - deduction1 - deduction2;
  const double r = kLeaseRates[k] / kMonthlyRateDivisor;
  const double untaxed = system_payment(net_cap_cost, r, term);
  *lease_charge = untaxed * term - net_cap_cost;
  *monthly_tax = untaxed * (tax_rate / kPercent);
  *payment = (tax_rate / kPercent + 1.0) * untaxed;
  *rounded = rounded_payment(*payment);
  return 1;
}

void VCALCPAYMENTS(double price, double deduction, double tax_rate, double* tax, double annual_rate,
                   int16_t finance_term, double* finance_payment, int16_t lease_term,
                   double* lease_payment, double* rounded) {
  using namespace velk::payments;
  if (finance_term <= 0 || lease_term <= 0) return;
  if (tax == nullptr || finance_payment == nullptr || lease_payment == nullptr ||
      rounded == nullptr) {
    return;  // nowhere to put the figures
  }
  *tax = tax_rate / kPercent * price;
  const double amount = *tax + price - deduction;

  // Finance: the standard amortisation, exponent nf in both places; rate 0 gives A / nf.
  const double nf = finance_term;
  const double rf = annual_rate / kMonthlyRateDivisor;
  const double p = power(1.0 + rf, nf);
  *finance_payment = p - 1.0 == 0.0 ? amount / nf : rf * p / (p - 1.0) * amount;

  // Lease: a payment in advance that leaves the residual outstanding, plus the surcharge;
  // rate 0 gives (A − RV) / nl.
  const double nl = lease_term;
  const double rv =
      price * (velk::options::lease_adjustment(static_cast<int16_t>(term_class(nl))) / kPercent);
  const double rl = annual_rate * kLeaseShareOfFinanceRate / kMonthlyRateDivisor;
  const double q = power(1.0 + rl, nl);
  const double advance =
      q - 1.0 == 0.0 ? (amount - rv) / nl : (q * amount - rv) * rl / ((q - 1.0) * (1.0 + rl));
  *lease_payment = advance + amount * kMonthlySurcharge;
  *rounded = rounded_payment(*lease_payment);

  if (*lease_payment < 0.0) *lease_payment = 0.0;
  if (*rounded < 0.0) *rounded = 0.0;
  if (*finance_payment < 0.0) *finance_payment = 0.0;
}

void VCOMPUTEMONTHLYPAYMENTS(double price, double deduction, double tax_rate, double* tax,
                             double annual_rate, int16_t finance_term, double* finance_payment,
                             int16_t lease_term, double* lease_payment, double* rounded) {
  VCALCPAYMENTS(price, deduction, tax_rate, tax, annual_rate, finance_term, finance_payment,
                lease_term, lease_payment, rounded);
}

}  // extern "C"
