// Preloaded into a program under test: time() answers the second given in ZORVI_FROZEN_TIME, so
// that two programs seeded from the clock see the same second.

#include <cstdlib>
#include <ctime>

extern "C" time_t time(time_t* out) {
  const char* const frozen = std::getenv("ZORVI_FROZEN_TIME");
  timespec real{};
  if (frozen == nullptr) clock_gettime(CLOCK_REALTIME, &real);
  const time_t now =
      frozen != nullptr ? static_cast<time_t>(std::strtoll(frozen, nullptr, 10)) : real.tv_sec;
  if (out != nullptr) *out = now;
  return now;
}
