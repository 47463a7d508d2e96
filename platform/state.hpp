#pragma once
// State cells: one shared value per type, registered once at start-up, looked up by type from
// any thread for the life of the process.
#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace wendra::platform {

// A value behind its own lock. Readers lock, copy out and unlock; writers replace the whole value.
// The tag keeps cells of the same value type apart in the registry.
template <class V, class Tag = void>
struct Locked {
  std::mutex mutex;
  V value;
};

template <class Cell, class V>
std::shared_ptr<Cell> make_cell(V value) {
  auto cell = std::make_shared<Cell>();
  cell->value = std::move(value);
  return cell;
}

template <class V, class Tag>
V copy_out(Locked<V, Tag>& cell) {
  std::lock_guard guard(cell.mutex);
  return cell.value;
}

struct StateRegistry {
  std::mutex mutex;
  std::map<std::type_index, std::shared_ptr<void>> cells;
};

// Registers `cell` under its type. A type can be registered once: a second registration is
// refused (returns false) and the first value stays.
template <class T>
bool register_state(StateRegistry& registry, std::shared_ptr<T> cell) {
  std::lock_guard guard(registry.mutex);
  return registry.cells.emplace(std::type_index(typeid(T)), std::move(cell)).second;
}

// The cell registered for T, or nullptr when that type was never registered.
template <class T>
std::shared_ptr<T> lookup_state(StateRegistry& registry) {
  std::lock_guard guard(registry.mutex);
  auto found = registry.cells.find(std::type_index(typeid(T)));
  if (found == registry.cells.end()) return nullptr;
  return std::static_pointer_cast<T>(found->second);
}

}  // namespace wendra::platform
