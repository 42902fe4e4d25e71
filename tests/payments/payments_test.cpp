/*
 * Checks monthly finance and lease figures against worked amounts, both for a price passed by the
 * caller and for the price of the loaded model. The model values are shared global state: a
 * ModelValues object sets them for a test and clears them when it goes out of scope. Results come
 * back through output pointers, so several tests preset the outputs with a marker to tell a
 * written 0 from an output left alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "options/option_data.h"
#include "payments/payments.h"
#include "velk600.h"

namespace {

// Dividing a whole number of cents by 100 gives the same double as the decimal literal, so the
// results can be compared with EXPECT_EQ.
double cents(double amount) {
  return std::round(amount * 100.0) / 100.0;
}

// Sets the model values the calculator reads, and puts them back to 0 afterwards.
class ModelValues {
 public:
  ModelValues(double msrp, double adj1, double adj2, double adj3) {
    velk::options::store_model_values(msrp, adj1, adj2, adj3);
  }
  ~ModelValues() { velk::options::store_model_values(0.0, 0.0, 0.0, 0.0); }
  // A copy would be destroyed as well and would clear the model values while the original is still
  // in use.
  ModelValues(const ModelValues&) = delete;
  ModelValues& operator=(const ModelValues&) = delete;
};

// The -1 presets show whether the calculator wrote a field; a computed payment is clamped at 0 and
// cannot be -1.
struct Calculated {
  double tax = -1, finance = -1, lease = -1, rounded = -1;
};

Calculated calculate(double price, double deduction, double tax_rate, double rate,
                     int16_t finance_term, int16_t lease_term) {
  Calculated c;
  VCOMPUTEMONTHLYPAYMENTS(price, deduction, tax_rate, &c.tax, rate, finance_term, &c.finance,
                          lease_term, &c.lease, &c.rounded);
  return c;
}

TEST(Payments, FinanceAndLeasePaymentsOfAGivenPrice) {
  ModelValues values(0.0, 50.0, 55.0, 60.0);
  // Tax is 6 % of 20000, so 20000 + 1200 - 2000 = 19200 is financed. The lease payment of 327.84
  // rounds up to 350.
  const Calculated c36 = calculate(20000, 2000, 6, 9, 48, 36);
  EXPECT_EQ(cents(c36.tax), 1200.00);
  EXPECT_EQ(cents(c36.finance), 477.79);
  EXPECT_EQ(cents(c36.lease), 327.84);
  EXPECT_EQ(c36.rounded, 350.0);

  const Calculated c24 = calculate(20000, 2000, 6, 9, 48, 24);
  // The finance payment is the same as before, since only the lease term changed.
  EXPECT_EQ(cents(c24.finance), 477.79);
  EXPECT_EQ(cents(c24.lease), 480.20);
  EXPECT_EQ(c24.rounded, 500.0);
}

TEST(Payments, FinanceFiguresOfTheLoadedModel) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  double tax = 0, financed = 0, payment = 0, total = 0, charge = 0, local = -1;
  EXPECT_EQ(SET_FINANCE_VALS(0, 1000, 500, 0, 0, 0, 0, 0, 0, 6, 9, 48, &tax, &financed, &payment,
                             &total, &charge, &local),
            1);
  EXPECT_EQ(tax, 1200.0);
  // 20000 plus 1200 tax gives 21200; taking off 1000 and 500 leaves 19700 financed. The charge is
  // 48 unrounded payments, 23707.78, less that amount.
  EXPECT_EQ(total, 21200.0);
  EXPECT_EQ(financed, 19700.0);
  EXPECT_EQ(cents(payment), 493.91);
  EXPECT_EQ(cents(charge), 4007.78);
  EXPECT_EQ(local, 0.0);
}

TEST(Payments, LeaseFiguresOfTheLoadedModel) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  double tax = 0, payment = 0, gross = 0, charge = 0, local = -1, rounded = 0, residual = 0;
  EXPECT_EQ(SET_LEASE_VALS(0, 1000, 500, 0, 0, 0, 0, 0, 0, 6, 36, &tax, &payment, &gross, &charge,
                           &local, &rounded, &residual),
            1);
  EXPECT_EQ(gross, 20000.0);
  // The 36-month term takes 55 % of 20000 as residual. That leaves 20000 - 1500 - 11000 = 7500 to
  // spread; with the charge it is 8751.01 / 36 = 243.08 a month, and 6 % tax of 14.59 makes
  // 257.67.
  EXPECT_EQ(residual, 11000.0);
  EXPECT_EQ(cents(charge), 1251.01);
  EXPECT_EQ(cents(tax), 14.59);
  EXPECT_EQ(cents(payment), 257.67);
  EXPECT_EQ(rounded, 275.0);
}

// The local charges, the selected options and the package price all enter the price; a
// package outside the loaded list adds nothing.
TEST(Payments, VehiclePriceAddsLocalChargesOptionsAndThePackagePrice) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  EXPECT_EQ(GET_DEALER_LOCAL_CHARGES(1, 2, 3, 4, 5, 6.5), 21.5);

  double prices[2] = {750.0, 1250.0};
  double price = 0.0;
  int16_t selected[1] = {1};
  OPTIONPACKAGE packages[2] = {};
  packages[1].iNumVariableList = 1;
  // The package only points at these locals, so setting the price afterwards still takes effect.
  packages[1].pdOptionPrices = &price;
  packages[1].piSelectedMap = selected;
  price = 99.5;
  velk::options::LoadedOptionData& data = velk::options::loaded_option_data();
  data.packages = packages;
  data.package_count = 2;
  data.package_prices = prices;

  double out[6] = {};
  // The local charges are 10 + 20 + 0.5 = 30.5, and package 1 brings its selected option at 99.5
  // and its own price of 1250.
  SET_FINANCE_VALS(1, 0, 0, 10, 20, 0, 0, 0, 0.5, 0, 9, 48, &out[0], &out[1], &out[2], &out[3],
                   &out[4], &out[5]);
  EXPECT_EQ(out[5], 30.5);
  EXPECT_EQ(out[3], 30.5 + 20000.0 + 99.5 + 1250.0);  // total, tax 0
  // Index 2 equals the package count, so it is the first one outside the list.
  SET_FINANCE_VALS(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 48, &out[0], &out[1], &out[2], &out[3], &out[4],
                   &out[5]);
  EXPECT_EQ(out[3], 20000.0);
  SET_FINANCE_VALS(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 48, &out[0], &out[1], &out[2], &out[3],
                   &out[4], &out[5]);
  EXPECT_EQ(out[3], 20000.0);

  // The loaded data points at arrays of this test and must be cleared before they go out of scope,
  // or later tests would read dead memory.
  data.packages = nullptr;
  data.package_count = 0;
  data.package_prices = nullptr;
}

TEST(Payments, TermClassSelectsResidualAndRate) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  struct Case {
    double term;
    double residual;
  };
  // Terms of exactly 36 and 48 take the second and third percentage; others, such as 36.5, take
  // the first, so the term is not cut to whole months.
  for (const Case& c : {Case{36.0, 11000.0}, Case{36.5, 10000.0}, Case{48.0, 12000.0},
                        Case{24.0, 10000.0}, Case{60.0, 10000.0}}) {
    double o[7] = {};
    SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.term, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5],
                   &o[6]);
    EXPECT_EQ(o[6], c.residual) << c.term;
  }
  // The rate of class 2 (10 %) against that of class 0 (9.5 %) at the same residual.
  ModelValues same(20000.0, 50.0, 50.0, 50.0);
  // With all three percentages at 50 the residual is 10000 for both terms, so only the rate and
  // the term tell the results apart.
  double at48[7] = {}, at60[7] = {};
  SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48, &at48[0], &at48[1], &at48[2], &at48[3], &at48[4],
                 &at48[5], &at48[6]);
  const double r = 10.0 / 1200.0;
  // Half of 20000 is spread at a monthly rate of 10 / 1200. The exponent 49 is the term plus one.
  EXPECT_DOUBLE_EQ(at48[1], 10000.0 * r * std::pow(1 + r, 49) / (std::pow(1 + r, 48) - 1));
  SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, &at60[0], &at60[1], &at60[2], &at60[3], &at60[4],
                 &at60[5], &at60[6]);
  const double r0 = 9.5 / 1200.0;
  EXPECT_DOUBLE_EQ(at60[1], 10000.0 * r0 * std::pow(1 + r0, 61) / (std::pow(1 + r0, 60) - 1));
}

TEST(Payments, RoundingIsTheNextMultipleOf25AboveTheWholePart) {
  using velk::payments::rounded_payment;
  struct Case {
    double payment;
    double rounded;
  };
  // The values fit adding 25 to the whole part and cutting the sum to a multiple of 25 toward
  // zero: 299 gives 324, then 300; -60 gives -35, then -25. An exact multiple such as 300 still
  // moves up, to 325.
  for (const Case& c :
       {Case{300.00, 325}, Case{299.99, 300}, Case{0.40, 25}, Case{0.0, 25}, Case{324.99, 325},
        Case{-10.0, 0}, Case{-60.0, -25}, Case{40000.5, 40025}, Case{1e12, 1e12 + 25}}) {
    EXPECT_EQ(rounded_payment(c.payment), c.rounded) << c.payment;
  }
  // Not a number counts as a payment of 0, which rounds to 25.
  EXPECT_EQ(rounded_payment(std::nan("")), 25.0);
  EXPECT_GT(rounded_payment(1e300), 4.6e18);  // held within 64 bits, no overflow
}

TEST(Payments, ZeroTermsAreRefused) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  // Presetting to 1 proves that the refusal writes zeros to the outputs.
  double f[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(SET_FINANCE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 9, 0, &f[0], &f[1], &f[2], &f[3], &f[4],
                             &f[5]),
            0);
  for (double v : f) EXPECT_EQ(v, 0.0);
  double l[7] = {1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, &l[0], &l[1], &l[2], &l[3], &l[4],
                           &l[5], &l[6]),
            0);
  for (double v : l) EXPECT_EQ(v, 0.0);

  // This calculator refuses differently: a zero or negative term, in either position, leaves all
  // outputs as they were.
  for (auto [finance_term, lease_term] : {std::pair<int16_t, int16_t>{0, 36}, {48, 0}, {-1, 36}}) {
    const Calculated c = calculate(20000, 2000, 6, 9, finance_term, lease_term);
    EXPECT_EQ(c.tax, -1);
    EXPECT_EQ(c.finance, -1);
    EXPECT_EQ(c.lease, -1);
    EXPECT_EQ(c.rounded, -1);
  }
}

// A null output pointer is never written through: nothing is computed.
TEST(Payments, NullOutputsAreRefused) {
  // One array serves all three calls, so a single write by one of them would fail the final loop.
  double o[7] = {1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(SET_FINANCE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 9, 48, &o[0], &o[1], nullptr, &o[3],
                             &o[4], &o[5]),
            0);
  EXPECT_EQ(SET_LEASE_VALS(0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 36, &o[0], &o[1], &o[2], &o[3], &o[4],
                           &o[5], nullptr),
            0);
  VCOMPUTEMONTHLYPAYMENTS(20000, 0, 6, &o[0], 9, 48, &o[1], 36, nullptr, &o[3]);
  for (double v : o) EXPECT_EQ(v, 1.0);
}

TEST(Payments, NegativeAmountsClampToZero) {
  ModelValues values(0.0, 50.0, 55.0, 60.0);
  // The deduction exceeds price plus tax, 21200 - 30000, so the payments stop at 0. The rounded
  // value is 0 too, not the 25 that rounding a payment of 0 gives.
  const Calculated c = calculate(20000, 30000, 6, 9, 48, 36);
  EXPECT_EQ(c.tax, 1200.0);
  EXPECT_EQ(c.finance, 0.0);
  EXPECT_EQ(c.lease, 0.0);
  EXPECT_EQ(c.rounded, 0.0);
}

// A rate of 0 gives the limit of the formulas, not 0 ÷ 0.
TEST(Payments, ZeroRateGivesTheLimitOfTheFormulas) {
  ModelValues values(20000.0, 50.0, 55.0, 60.0);
  const Calculated c = calculate(20000, 2000, 6, 0, 48, 36);
  EXPECT_EQ(c.finance, 19200.0 / 48);
  // 8200 / 36 = 227.78 plus 19200 * 0.0011 = 21.12 makes 248.90, which rounds up to 250.
  EXPECT_DOUBLE_EQ(c.lease, (19200.0 - 11000.0) / 36 + 19200.0 * 0.0011);
  EXPECT_EQ(c.rounded, 250.0);

  double f[6] = {};
  SET_FINANCE_VALS(0, 1000, 500, 0, 0, 0, 0, 0, 0, 6, 0, 48, &f[0], &f[1], &f[2], &f[3], &f[4],
                   &f[5]);
  // Without interest the 48 payments add up to just the 19700 financed, so the charge is 0.
  EXPECT_EQ(f[2], 19700.0 / 48);
  EXPECT_EQ(f[4], 0.0);
}

}  // namespace
