/*
 * Stores either a value or an error in one variant whose index tells which. Converting from T
 * gives a success, and failure() gives the error.
 */
#pragma once
// A value or an error text: the return shape of platform operations that can fail.
#include <string>
#include <utility>
#include <variant>

namespace wendra {

struct Unit {};

template <class T, class E = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // On a failure std::get throws std::bad_variant_access; error() on a success throws likewise.
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  E& error() { return std::get<1>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  Result(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, E> state_;
};

template <class E = std::string>
Result<Unit, E> success() {
  return Result<Unit, E>(Unit{});
}

}  // namespace wendra
