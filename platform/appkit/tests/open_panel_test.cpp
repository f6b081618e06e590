// The open panel without a display: the answer always arrives after the call that showed
// the panel, from the main run loop, and the panel lets its completion go once it has run.
// A recording host stands in for the Qt backend, which has tests of its own.
#include "platform/open_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/run_loop.h"
#include "platform/window.h"

using namespace platform;

namespace {

// Only records the request and never answers, so a panel stays showing until the test calls
// endSheet(). The shared_ptr keeps the panel alive as long as the host; the window is a plain
// pointer that the host does not own.
struct RecordingHost : OpenPanelHost {
  std::vector<std::pair<std::shared_ptr<OpenPanel>, Window*>> shown;
  void beginSheet(const std::shared_ptr<OpenPanel>& panel, Window& window) override {
    shown.emplace_back(panel, &window);
  }
};

class OpenPanelTest : public ::testing::Test {
 protected:
  // The answerer and the host are shared by all panels, while tests set ones that refer to their
  // own locals. Those locals are gone by the time this runs, so both are reset before anything
  // else can use them.
  ~OpenPanelTest() override {
    OpenPanel::setAnswererForTesting(nullptr);
    OpenPanel::setHost(nullptr);
    // Runs leftover answers while `window` and `responses` still exist, since members are
    // destroyed only after this body. It repeats until a pass runs no callback, because a callback
    // can queue another.
    while (RunLoop::main().performPending() > 0) {
    }
  }
  // Shows `panel` and records what its completion got.
  void show(const std::shared_ptr<OpenPanel>& panel) {
    panel->beginSheetModalForWindow(window,
                                    [this](long response) { responses.push_back(response); });
  }

  Window window;
  std::vector<long> responses;
};

TEST_F(OpenPanelTest, FreshPanelHasThePlatformsDefaults) {
  auto panel = OpenPanel::openPanel();
  // The first panel is still held here, so the two addresses can differ only if each call makes a
  // new panel.
  EXPECT_NE(panel, OpenPanel::openPanel());
  EXPECT_TRUE(panel->canChooseFiles());
  EXPECT_FALSE(panel->canChooseDirectories());
  EXPECT_FALSE(panel->canCreateDirectories());
  EXPECT_FALSE(panel->allowsMultipleSelection());
  EXPECT_EQ(panel->message(), "");
  EXPECT_FALSE(panel->directoryURL());
  EXPECT_FALSE(panel->URL());
  EXPECT_FALSE(panel->isShowing());
}

TEST_F(OpenPanelTest, TestAnswerArrivesAtTheNextPassInAnyMode) {
  const Url chosen = Url::fileURLWithPath("/some/folder", true);
  struct Case {
    const char* name;
    long response;
    bool answerWithURL;
    bool urlKept;  // URL() gives it in the completion
  };
  const Case cases[] = {
      {"OK with a folder", kModalResponseOK, true, true},
      {"OK without one", kModalResponseOK, false, false},
      {"Cancel keeps no item", kModalResponseCancel, true, false},
      {"another response", -1000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seenMessage;
    // Replaced in each round, because it captures locals of the loop body by reference.
    OpenPanel::setAnswererForTesting([&](const OpenPanel& panel) {
      seenMessage = panel.message();
      OpenPanelAnswer answer;
      answer.response = c.response;
      if (c.answerWithURL) answer.url = chosen;
      return answer;
    });
    auto panel = OpenPanel::openPanel();
    panel->setMessage("Pick one");
    std::optional<Url> seenURL;
    // A value that no case answers with, so it shows that the completion has not run yet.
    long seenResponse = 99;
    panel->beginSheetModalForWindow(window, [&, panel](long response) {
      seenResponse = response;
      seenURL = panel->URL();
    });
    EXPECT_EQ(seenResponse, 99) << "answered inside the call";
    EXPECT_TRUE(panel->isShowing());
    // The answerer has already been asked inside the call that showed the panel; only the delivery
    // of its answer waits for the run loop.
    EXPECT_EQ(seenMessage, "Pick one");
    // Work scheduled only in the default mode would not fire in this pass, so the answer has to be
    // scheduled for event tracking too. The matching popMode() puts the loop back for the next
    // case.
    RunLoop::main().pushMode(RunLoop::kEventTrackingMode);
    RunLoop::main().performPending();
    RunLoop::main().popMode();
    EXPECT_EQ(seenResponse, c.response);
    EXPECT_EQ(seenURL.has_value(), c.urlKept);
    if (c.urlKept && seenURL) {
      EXPECT_EQ(*seenURL, chosen);
    }
    EXPECT_FALSE(panel->isShowing());
  }
}

TEST_F(OpenPanelTest, WithoutABackendThePanelIsCancelled) {
  auto panel = OpenPanel::openPanel();
  // Neither an answerer nor a host is set here. The cancel still takes the deferred path, so
  // `responses` is empty until the pass.
  show(panel);
  EXPECT_TRUE(responses.empty());
  RunLoop::main().performPending();
  EXPECT_EQ(responses, std::vector<long>{kModalResponseCancel});
}

TEST_F(OpenPanelTest, BackendEndsTheSheetOnceAndTheCompletionIsLetGo) {
  RecordingHost host;
  OpenPanel::setHost(&host);
  auto panel = OpenPanel::openPanel();
  // Tracks the completion's lifetime: once `token` is reset below, the copy captured by the
  // completion is the only owner, and `held` expires exactly when the panel drops that completion.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> held = token;
  panel->beginSheetModalForWindow(window,
                                  [this, token](long response) { responses.push_back(response); });
  token.reset();
  show(panel);  // already showing: ignored
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].first, panel);
  EXPECT_EQ(host.shown[0].second, &window);
  EXPECT_FALSE(held.expired()) << "the panel keeps its completion while it shows";

  const Url chosen = Url::fileURLWithPath("/chosen", true);
  // The completion runs inside endSheet(), without a pass of the run loop, so `responses` can be
  // checked at once.
  panel->endSheet(kModalResponseOK, chosen);
  panel->endSheet(kModalResponseCancel, std::nullopt);  // over: nothing
  EXPECT_EQ(responses, std::vector<long>{kModalResponseOK});
  EXPECT_EQ(panel->URL(), chosen);
  EXPECT_TRUE(held.expired()) << "released once it has run";

  show(panel);  // a panel can be shown again
  EXPECT_EQ(host.shown.size(), 2u);
  // Showing the panel again drops the URL chosen the time before, so an old choice cannot be taken
  // for a new one.
  EXPECT_FALSE(panel->URL());
}

}  // namespace
