/*
 * Checks is_text_editing_action against a table of actions that must be kept or dropped, and pairs
 * each case with the message that gtest prints when the answer is wrong.
 */
#include "platform/linux/context_menu_rules.h"

#include <gtest/gtest.h>

namespace vemtra::platform {
namespace {

TEST(ContextMenuRules, FieldsKeepOnlyTextEditing) {
  struct Case {
    WebKitContextMenuAction action;
    bool kept;
    // This message is streamed into the failed expectation, so the report says what the wrong
    // answer would cause.
    const char* fault;  // what a wrong answer would break or let through
  };
  // The table covers both sides: six editing actions that must stay, and ten actions that must go,
  // including CUSTOM items and the NO_ACTION value.
  const Case cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, true, "cut missing in a field"},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, true, "copy missing in a field"},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true, "paste missing in a field"},
      {WEBKIT_CONTEXT_MENU_ACTION_DELETE, true, "delete missing in a field"},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true, "select all missing in a field"},
      {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, true, "no way to type with an input method"},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, false, "a link opened inside the window"},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false, "a window the host never made"},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false,
       "a save past the host's file rules"},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false,
       "a save past the host's file rules"},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, false, "a blob: address leaked"},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false, "a reload that drops the session's screens"},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false, "navigation inside the app"},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false, "the inspector in a release build"},
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false, "an item a page added"},
      {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, false, "separators left dangling"},
  };
  // EXPECT rather than ASSERT lets one run report every wrong case, not just the first.
  for (const Case& c : cases) EXPECT_EQ(is_text_editing_action(c.action), c.kept) << c.fault;
}

}  // namespace
}  // namespace vemtra::platform
