#pragma once
// Runs a function when the scope ends, on every path (errors included). The
// function runs in a destructor, so whatever it throws is dropped.

#include <utility>

namespace vz {

template <class F>
class TFinally {
public:
  explicit TFinally(F Fn) : FFn(std::move(Fn)) {}
  ~TFinally() {
    try {
      FFn();
    } catch (...) {}
  }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

private:
  F FFn;
};

}  // namespace vz
