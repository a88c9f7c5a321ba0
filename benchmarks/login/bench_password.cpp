// Measures what a login costs the GUI thread: the check of an entry against
// the stored hash of the user password (one PBKDF2 of the stored count), and
// the hashing of a new password, median, 99th percentile and maximum.
// Usage: bench_password [checks]   (default 200)
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/userpassword.h"
#include "core/wizardpara.h"

namespace {

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t k =
      std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[k];
}

template <typename Fn>
std::vector<double> TimeMs(int n, Fn fn) {
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    QElapsedTimer t;
    t.start();
    fn();
    ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
  }
  return ms;
}

void Report(const char* what, const std::vector<double>& ms) {
  std::printf("%-34s median %6.1f ms  99th %6.1f ms  max %6.1f ms  (%zu runs)\n", what,
              Percentile(ms, 0.5), Percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
              ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int checks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  WizardPara p;
  UserPassword::Store(p, QStringLiteral("2468"));
  int matched = 0;
  Report("check of an entry (right)", TimeMs(checks, [&] {
           matched += UserPassword::Check(p.password, QStringLiteral("2468")) ==
                      UserPassword::Match::Matched;
         }));
  Report("check of an entry (wrong)", TimeMs(checks, [&] {
           matched += UserPassword::Check(p.password, QStringLiteral("1357")) ==
                      UserPassword::Match::Matched;
         }));
  Report("hash of a new password",
         TimeMs(checks / 4 + 1, [&] { UserPassword::Store(p, QStringLiteral("97531")); }));
  std::printf("iterations per hash: %d; right entries matched: %d of %d\n",
              UserPassword::kIterations, matched, checks);
  return matched == checks ? 0 : 1;
}
