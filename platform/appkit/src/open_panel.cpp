// The open panel; see open_panel.h.
#include "platform/open_panel.h"

#include "platform/run_loop.h"

namespace platform {
namespace {

OpenPanelHost* host = nullptr;

std::function<OpenPanelAnswer(const OpenPanel&)>& answerer() {
  static std::function<OpenPanelAnswer(const OpenPanel&)> function;
  return function;
}

// Ends `panel` with `answer` at the next pass of the main run loop, whatever its mode, as
// the user's answer would arrive: never inside the call that showed the panel.
void answerLater(std::shared_ptr<OpenPanel> panel, OpenPanelAnswer answer) {
  RunLoop& loop = RunLoop::main();
  auto timer = std::make_shared<RunLoop::SourceId>();
  *timer = loop.addTimer([&loop, timer, panel = std::move(panel), answer = std::move(answer)] {
    loop.removeSource(*timer);  // this callback finishes first
    panel->endSheet(answer.response, answer.url);
  });
  loop.schedule(*timer, RunLoop::kCommonModes);
  loop.armTimer(*timer, loop.now());
}

}  // namespace

std::shared_ptr<OpenPanel> OpenPanel::openPanel() {
  return std::shared_ptr<OpenPanel>(new OpenPanel());
}

void OpenPanel::beginSheetModalForWindow(Window& window, CompletionHandler completionHandler) {
  if (showing_) return;
  showing_ = true;
  completion_ = std::move(completionHandler);
  url_.reset();
  auto self = std::static_pointer_cast<OpenPanel>(shared_from_this());
  if (answerer()) {
    answerLater(self, answerer()(*this));
  } else if (host != nullptr) {
    host->beginSheet(self, window);
  } else {
    answerLater(self, {});
  }
}

void OpenPanel::endSheet(long response, std::optional<Url> url) {
  if (!showing_) return;
  auto self = shared_from_this();  // the handler may hold the last reference
  showing_ = false;
  url_ = response == kModalResponseOK ? std::move(url) : std::nullopt;
  // Taken out first: the handler holds this panel, and may show it again.
  CompletionHandler completion = std::move(completion_);
  completion_ = nullptr;
  if (completion) completion(response);
}

void OpenPanel::setHost(OpenPanelHost* newHost) { host = newHost; }

void OpenPanel::setAnswererForTesting(std::function<OpenPanelAnswer(const OpenPanel&)> function) {
  answerer() = std::move(function);
}

}  // namespace platform
