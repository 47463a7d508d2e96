/*
 * Drives the simulate_copy and simulate_paste commands through the pipeline fixture's backend and
 * compares its recorded action log. Each command presses Control, clicks its letter and releases
 * Control. The log also records refusals and printed messages as strings. The cases cover a
 * keyboard simulator that cannot be made, injection the system refuses, and a backend whose first
 * Control release fails and must be sent again.
 */
#include <string>
#include <vector>

#include "pipeline_fixture.hpp"

namespace wendra::test {
namespace {

// A system that refuses the first release of Control it is sent.
class RefusingFirstControlRelease : public platform::HeadlessBackend {
 public:
  int control_releases = 0;  // only the test thread sends keys here

 protected:
  // Only Control releases are counted. The first returns false as a refusal without reaching the
  // base class, so nothing is recorded for it. Every other key passes through unchanged.
  bool inject_key_impl(const platform::Key& key, platform::KeyDirection direction) override {
    if (key.name == platform::KeyName::control && direction == platform::KeyDirection::release) {
      ++control_releases;
      if (control_releases == 1) return false;
    }
    return HeadlessBackend::inject_key_impl(key, direction);
  }
};

using SimulatedKeysTest = PipelineTest;

TEST_F(SimulatedKeysTest, CopyAndPasteSendControlWithTheirLetter) {
  EXPECT_TRUE(backend->invoke("simulate_copy", Json::object()).value.is_null());
  EXPECT_TRUE(backend->invoke("simulate_paste", Json::object()).value.is_null());
  EXPECT_EQ(backend->actions(), (std::vector<std::string>{"key control press", "key c click", "key control release",
                                                          "key control press", "key v click", "key control release"}));
}

TEST_F(SimulatedKeysTest, ASimulatorThatCannotBeMadeSendsNothing) {
  backend->set_key_injection_error("no display");
  auto outcome = backend->invoke("simulate_paste", Json::object());
  // The call itself still succeeds; the failure shows only as the two logged lines.
  EXPECT_TRUE(outcome.ok);
  EXPECT_EQ(backend->actions(),
            (std::vector<std::string>{"keyboard unavailable",
                                      "print Failed to initialise the keyboard simulator: no display"}));
}

TEST_F(SimulatedKeysTest, RefusedActionsDoNotStopTheSequence) {
  backend->refuse_key_injection(true);
  backend->invoke("simulate_copy", Json::object());
  EXPECT_EQ(backend->actions(), (std::vector<std::string>{"key refused control press", "key refused c click",
                                                          "key refused control release"}));
  EXPECT_TRUE(backend->printed().empty());
}

TEST_F(SimulatedKeysTest, ARefusedControlReleaseIsSentAgainAtTheEnd) {
  auto refusing = std::make_shared<RefusingFirstControlRelease>();
  start(refusing);
  backend->invoke("simulate_paste", Json::object());
  // One refused release plus one resent at the end makes 2, yet the log holds a single release,
  // the same as an ordinary paste.
  EXPECT_EQ(refusing->control_releases, 2);
  EXPECT_EQ(backend->actions(), (std::vector<std::string>{"key control press", "key v click", "key control release"}));
}

}  // namespace
}  // namespace wendra::test
