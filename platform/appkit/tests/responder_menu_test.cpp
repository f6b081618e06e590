// Actions along the responder chain, menu validation before a menu shows, and the window's
// focus and undo items, all without a display.
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/menu.h"
#include "platform/table_view.h"
#include "platform/view_controller.h"
#include "platform/window.h"

using namespace platform;

namespace {

// A controller that answers "act:" and enables items by a switch.
class Controller : public ViewController, public MenuItemValidation {
 public:
  Controller() {
    // Counts the calls and keeps the sender, so that tests can tell both that the action arrived
    // and which item sent it.
    registerMethod("act:", [this](const Arguments& arguments) {
      ++acted;
      lastSender = senderArgument(arguments);
    });
  }
  // Puts the table inside a root view, which gives the chain table, root view, controller, window,
  // application. The view is set by hand, so loadView and viewDidLoad do not run.
  static std::shared_ptr<Controller> make() {
    auto controller = std::make_shared<Controller>();
    controller->initWithNibName(std::nullopt, nullptr);
    auto root = std::make_shared<View>();
    root->addSubview(controller->table);
    controller->setView(root);
    return controller;
  }
  // Agrees for tag 1 while enable is set. The counter shows whether validation asked this
  // controller at all.
  bool validateMenuItem(MenuItem& item) override {
    ++validated;
    return item.tag() == 1 && enable;
  }
  using ViewController::initWithNibName;

  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  int acted = 0;
  int validated = 0;
  bool enable = true;
  std::shared_ptr<Object> lastSender;
};

struct ChainTest : ::testing::Test {
  // The application is shared by the whole process, so it is reset before and after each test to
  // keep windows of one test out of the next.
  ChainTest() {
    Application::shared().resetForTesting();
    window->setContentViewController(controller);
    Application::shared().addWindow(window);
  }
  ~ChainTest() override { Application::shared().resetForTesting(); }

  std::shared_ptr<Controller> controller = Controller::make();
  std::shared_ptr<Window> window = std::make_shared<Window>();
};

}  // namespace

TEST_F(ChainTest, ActionWithoutTargetTravelsFromTheFirstResponder) {
  EXPECT_EQ(window->firstResponder(), window.get());
  // From the window the search goes up to the application, not down into the views, so the
  // controller is not found.
  EXPECT_EQ(Application::shared().targetForAction("act:", nullptr), nullptr);  // window first

  // With the table focused, the chain starts inside the views and passes the controller.
  ASSERT_TRUE(window->makeFirstResponder(controller->table.get()));
  auto item = std::make_shared<MenuItem>("Act", "act:", 1);
  EXPECT_TRUE(Application::shared().sendAction("act:", nullptr, item));
  EXPECT_EQ(controller->acted, 1);
  EXPECT_EQ(controller->lastSender, item);
  // The table, root view and controller have no such method, so the search reaches the window.
  EXPECT_EQ(Application::shared().targetForAction("undo:", nullptr), window.get());
  // One step further than the window, at the end of the chain.
  EXPECT_EQ(Application::shared().targetForAction("terminate:", nullptr), &Application::shared());
  EXPECT_FALSE(Application::shared().sendAction("missing:", nullptr, item));
}

TEST_F(ChainTest, FocusGoesOnlyToViewsOfTheWindowThatTakeIt) {
  auto plain = std::make_shared<View>();
  controller->view()->addSubview(plain);
  // A plain view is in the window but does not accept the first responder role.
  EXPECT_FALSE(window->makeFirstResponder(plain.get()));
  auto stranger = std::make_shared<TableView>();
  // A table accepts the role, but this one has no superview and no window, so it is refused.
  EXPECT_FALSE(window->makeFirstResponder(stranger.get()));
  EXPECT_TRUE(window->makeFirstResponder(controller->table.get()));
  // Null gives the focus back to the window and counts as success.
  EXPECT_TRUE(window->makeFirstResponder(nullptr));
  EXPECT_EQ(window->firstResponder(), window.get());
}

TEST_F(ChainTest, ValidationDisablesItemsWithoutTargetAndAsksTheTarget) {
  Menu menu("File");
  auto explicitTarget = std::make_shared<MenuItem>("A", "act:", 1);
  explicitTarget->setTarget(controller);
  auto chained = std::make_shared<MenuItem>("B", "act:", 1);
  auto otherTag = std::make_shared<MenuItem>("C", "act:", 5);
  // The target exists and answers the action, but its validation refuses tag 5.
  otherTag->setTarget(controller);
  auto nobody = std::make_shared<MenuItem>("D", "nobody:", 1);
  for (const auto& item : {explicitTarget, chained, otherTag, nobody}) menu.addItem(item);

  menu.update();  // the window is the first responder: the chain never reaches the controller
  EXPECT_TRUE(explicitTarget->isEnabled());
  EXPECT_FALSE(chained->isEnabled());
  EXPECT_FALSE(otherTag->isEnabled());
  EXPECT_FALSE(nobody->isEnabled());

  window->makeFirstResponder(controller->table.get());
  controller->enable = false;
  // The count must grow by 3: A, B and C each reach the controller's validation, while D has no
  // target and is disabled without asking.
  int before = controller->validated;
  menu.update();
  EXPECT_FALSE(explicitTarget->isEnabled());
  EXPECT_FALSE(chained->isEnabled());
  EXPECT_EQ(controller->validated, before + 3);

  controller->enable = true;
  // No update is needed after enable changes: performing an item validates it again, which turns B
  // on here and refuses C for its tag. One action in all gets through.
  EXPECT_TRUE(Menu::performActionForItem(chained));
  EXPECT_FALSE(Menu::performActionForItem(otherTag));
  EXPECT_EQ(controller->acted, 1);
}

TEST_F(ChainTest, UndoItemsNameTheActionAndFollowTheStacks) {
  Menu edit("Edit");
  auto undo = std::make_shared<MenuItem>("Undo", "undo:");
  auto redo = std::make_shared<MenuItem>("Redo", "redo:");
  edit.addItem(undo);
  edit.addItem(redo);
  edit.update();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->title(), "Undo");

  // Undoing this performs the controller's own action, which makes the undo visible in acted. That
  // action registers nothing in turn, so no redo group results.
  window->undoManager().registerUndo(controller, "act:", {});
  // The group is still open, so the name goes to it and moves with it onto the undo stack.
  window->undoManager().setActionName("Install");
  window->undoManager().endEventGroup();
  edit.update();
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->title(), "Undo Install");
  EXPECT_FALSE(redo->isEnabled());
  // The item has no target, so the action travels from the first responder, here the window, whose
  // method runs the undo manager.
  EXPECT_TRUE(Menu::performActionForItem(undo));
  EXPECT_EQ(controller->acted, 1);
  edit.update();
  // The single group has been used up, so the undo stack is empty again.
  EXPECT_FALSE(undo->isEnabled());
}

TEST_F(ChainTest, AppearanceHooksAndClosingKeepTheApplication) {
  struct Hooks : Controller {
    std::vector<std::string> calls;
    void viewWillAppear() override { calls.push_back("willAppear"); }
    void viewDidDisappear() override { calls.push_back("didDisappear"); }
  };
  auto hooks = std::make_shared<Hooks>();
  hooks->initWithNibName(std::nullopt, nullptr);
  auto other = std::make_shared<Window>();
  other->setContentViewController(hooks);
  other->makeKeyAndOrderFront();
  // The window is already visible, so this adds no second willAppear; the second close below is
  // ignored in the same way.
  other->makeKeyAndOrderFront();
  other->close();
  other->close();
  other->makeKeyAndOrderFront();
  // Five calls leave three entries, and showing the window after a close runs the hook again.
  EXPECT_EQ(hooks->calls, (std::vector<std::string>{"willAppear", "didDisappear", "willAppear"}));
}

TEST_F(ChainTest, PresentErrorReachesThePresenter) {
  std::vector<std::string> shown;
  Application::shared().setErrorPresenterForTesting(
      [&](const ErrorPtr& error) { shown.push_back(error->localizedDescription()); });
  Application::shared().presentError(Error::make("test", 1, "It broke."));
  // A null error must not reach the presenter, so shown still holds one message.
  Application::shared().presentError(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"It broke."});
}
