// Generations of the stores. Every change of any store takes the next number
// of one count for the whole run, so a store made anew (even at the address
// of the one it replaces) never repeats a generation: what is kept from a
// store is keyed on its generation, never on its address or its count.
#pragma once

#include <cstdint>

// The next number of the count (never 0).
uint64_t NextStoreGeneration();

// A store's modified flag with the store's generation: setting it (every
// change does) takes a new generation; clearing it (a save) does not.
class TChangeFlag {
 public:
  TChangeFlag() = default;
  TChangeFlag(const TChangeFlag&) = delete;
  // Takes the other flag's value only (a = b = false), never its generation.
  TChangeFlag& operator=(const TChangeFlag& other) { return *this = static_cast<bool>(other); }
  TChangeFlag& operator=(bool on) {
    on_ = on;
    if (on) Bump();
    return *this;
  }
  operator bool() const { return on_; }
  uint64_t Generation() const { return generation_; }
  // A change that leaves the flag as it is.
  void Bump() { generation_ = NextStoreGeneration(); }

 private:
  bool on_ = false;
  uint64_t generation_ = NextStoreGeneration();
};

// The generation of a store that may be absent (0 for none).
template <class Store>
uint64_t GenerationOf(const Store* store) {
  return store ? store->Generation() : 0;
}
