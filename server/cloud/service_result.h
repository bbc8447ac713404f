#pragma once
// What a service operation hands back to the HTTP layer: a value, or an error with the
// HTTP status, a stable machine-readable code and a message for people.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kop::cloud {

struct ServiceError {
  int status = 400;
  std::string code;
  std::string message;
  std::int64_t retryAfterSeconds = 0;  // sent as Retry-After when > 0
};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(ServiceError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const ServiceError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, ServiceError> v_;
};

struct Done {};

inline ServiceError failure(int status, std::string code, std::string message) {
  return ServiceError{status, std::move(code), std::move(message), 0};
}

}  // namespace kop::cloud
