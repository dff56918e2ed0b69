/*
 * Counts up one atomic number for all threads, starting at 1.
 */
#include "core/StoreGeneration.h"

#include <atomic>

uint64_t NextStoreGeneration() {
  static std::atomic<uint64_t> count{0};
  return count.fetch_add(1, std::memory_order_relaxed) + 1;
}
