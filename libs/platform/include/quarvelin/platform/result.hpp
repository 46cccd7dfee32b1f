// A small result type: an operation gives its value or its error, never throws across a
// library boundary. Modelled on std::expected, which C++20 does not have yet.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarvelin {

// Wraps an error so that Result's constructors can tell it from a value: returning
// err(IoError::from_os(2)) builds the error side, even where T and E are one type.
template <class E>
struct Err {
  E error;
};

// The argument is decayed, so a reference or a string literal gives an Err holding a plain value;
// err("x") holds a const char*.
template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  // A value converts implicitly to the success side (variant index 0), so a function can simply
  // return its value.
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  // Enabled only when E can be built from G, so an Err<const char*> can feed a Result<T,
  // std::string>.
  template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
  Result(Err<G>&& e) : v_(std::in_place_index<1>, std::move(e.error)) {}
  template <class G, class = std::enable_if_t<std::is_constructible_v<E, const G&>>>
  Result(const Err<G>& e) : v_(std::in_place_index<1>, e.error) {}

  bool ok() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // The assert catches a wrong call in debug builds; with NDEBUG, std::get throws
  // std::bad_variant_access instead.
  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  // Moves the value out of a temporary Result: std::move(r).value() yields a T&&.
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  E& error() & {
    assert(!ok());
    return std::get<1>(v_);
  }
  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Always returns a copy, either the held value or the fallback converted to T.
  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // Default construction means success; only an error fills e_.
  Result() = default;
  template <class G, class = std::enable_if_t<std::is_constructible_v<E, G&&>>>
  Result(Err<G>&& e) : e_(std::move(e.error)) {}
  template <class G, class = std::enable_if_t<std::is_constructible_v<E, const G&>>>
  Result(const Err<G>& e) : e_(e.error) {}

  bool ok() const noexcept { return !e_.has_value(); }
  explicit operator bool() const noexcept { return ok(); }

  E& error() & {
    assert(!ok());
    return *e_;
  }
  const E& error() const& {
    assert(!ok());
    return *e_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(*e_);
  }

 private:
  std::optional<E> e_;
};

}  // namespace quarvelin
