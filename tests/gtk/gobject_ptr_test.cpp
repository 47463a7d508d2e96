// The shell's owners of GObject references and signal connections.
#include "platform/gtk/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

namespace wendra::platform::gtk {
namespace {

void count_activation(GSimpleAction*, GVariant*, gpointer data) { ++*static_cast<int*>(data); }

// An object with a signal to connect to, and a weak pointer that turns null when it is finalized.
struct Watched {
  GSimpleAction* action = g_simple_action_new("watched", nullptr);
  gpointer alive = action;
  Watched() { g_object_add_weak_pointer(G_OBJECT(action), &alive); }
  ~Watched() {
    if (alive) g_object_remove_weak_pointer(G_OBJECT(action), &alive);
  }
};

TEST(GObjectPtr, AdoptedReferenceIsDroppedOnceAndARefIsItsOwn) {
  Watched watched;
  {
    auto held = GObjectPtr<GSimpleAction>::ref(watched.action);
    auto moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(moved.get(), watched.action);
    auto adopted = GObjectPtr<GSimpleAction>::adopt(watched.action);  // the reference g_simple_action_new gave
  }
  EXPECT_EQ(watched.alive, nullptr);
}

TEST(SignalConnection, DisconnectsOnDestructionAndMovesWithItsHandler) {
  Watched watched;
  int activations = 0;
  {
    std::vector<SignalConnection> connections;
    connections.push_back(
        SignalConnection::connect(watched.action, "activate", G_CALLBACK(count_activation), &activations));
    connections.reserve(8);  // moves the connection
    EXPECT_TRUE(connections.front().connected());
    g_action_activate(G_ACTION(watched.action), nullptr);
    EXPECT_EQ(activations, 1);
  }
  g_action_activate(G_ACTION(watched.action), nullptr);
  EXPECT_EQ(activations, 1);
  g_object_unref(watched.action);
}

TEST(SignalConnection, OutlivingItsInstanceIsHarmless) {
  Watched watched;
  int activations = 0;
  auto connection = SignalConnection::connect(watched.action, "activate", G_CALLBACK(count_activation), &activations);
  g_object_unref(watched.action);
  ASSERT_EQ(watched.alive, nullptr);
  EXPECT_FALSE(connection.connected());
  connection.disconnect();
  EXPECT_EQ(activations, 0);
}

}  // namespace
}  // namespace wendra::platform::gtk
