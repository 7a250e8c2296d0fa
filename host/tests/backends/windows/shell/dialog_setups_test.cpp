// What the task dialog and the common item dialogs are given for the dialog port's requests.
#include <gtest/gtest.h>

#include "backends/windows/shell/item_dialog.h"
#include "backends/windows/shell/task_dialog.h"

namespace velumo::platform::win_shell {
namespace {

// A button without a label becomes a bit in common_buttons, and one with a label becomes an entry
// in custom_buttons. Each row fills just one of the two and leaves the other empty.
TEST(TaskDialogSetup, StandardButtonsAreTheSystemsAndLabelledOnesCustomInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<MessageButton> buttons;
    // The sum of the TDCBF flags: OK 1, Yes 2, No 4, Cancel 8. OkCancel is 1 + 8 = 9, YesNo 2 + 4
    // = 6, YesNoCancel 2 + 4 + 8 = 14.
    TASKDIALOG_COMMON_BUTTON_FLAGS common;
    // The ids in the order the buttons were requested, not sorted: YesNoCancelCustom keeps 1004,
    // 1008, 1001.
    std::vector<int> custom;
    // In each row this is the first button requested, whether standard or custom.
    int default_button;
  };
  const Case cases[] = {
      {"Ok", {{kButtonOk, std::nullopt}}, 1, {}, kButtonOk},
      {"OkCancel", {{kButtonOk, std::nullopt}, {kButtonCancel, std::nullopt}}, 9, {}, kButtonOk},
      {"YesNo", {{kButtonYes, std::nullopt}, {kButtonNo, std::nullopt}}, 6, {}, kButtonYes},
      {"YesNoCancel",
       {{kButtonYes, std::nullopt}, {kButtonNo, std::nullopt}, {kButtonCancel, std::nullopt}},
       14,
       {},
       kButtonYes},
      {"OkCustom", {{kButtonCustomOk, "Rozumím"}}, 0, {1000}, 1000},
      {"OkCancelCustom", {{kButtonCustomOk, "Nainstalovat"}, {kButtonCustomCancel, "Později"}}, 0, {1000, 1001}, 1000},
      {"YesNoCancelCustom",
       {{kButtonCustomYes, "Ano"}, {kButtonCustomNo, "Ne"}, {kButtonCustomCancel, "Zpět"}},
       0,
       {1004, 1008, 1001},
       1004},
  };
  for (const Case& c : cases) {
    const TaskDialogSetup setup = task_dialog_setup({"Velumo", "Zpráva", MessageIcon::Information, c.buttons});
    EXPECT_EQ(setup.common_buttons, c.common) << c.name;
    std::vector<int> custom;
    for (const TaskDialogButton& button : setup.custom_buttons) custom.push_back(button.id);
    EXPECT_EQ(custom, c.custom) << c.name;
    EXPECT_EQ(setup.default_button, c.default_button) << c.name;
    // Cancellation is allowed even in the rows without a Cancel button, so Escape and the close
    // box work there too.
    EXPECT_EQ(setup.flags, TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT) << c.name;
  }
  // Labels as given, equal ones included; UTF-16.
  const TaskDialogSetup same = task_dialog_setup(
      {"", "", MessageIcon::Information, {{kButtonCustomOk, "Později"}, {kButtonCustomCancel, "Později"}}});
  // Equal labels are neither merged nor changed, because the id tells the buttons apart, not the
  // text.
  EXPECT_EQ(same.custom_buttons[0].label, L"Později");
  EXPECT_EQ(same.custom_buttons[1].label, L"Později");
}

TEST(TaskDialogSetup, CarriesCaptionMessageAndIcon) {
  const TaskDialogSetup setup = task_dialog_setup(
      {"Velumo — aktualizace", "Je dostupná verze 2.0.", MessageIcon::Warning, {{kButtonOk, std::nullopt}}});
  EXPECT_EQ(setup.caption, L"Velumo — aktualizace");
  EXPECT_EQ(setup.message, L"Je dostupná verze 2.0.");
  // The TD_ icons are resource ids cast to pointers, so comparing the pointers compares the icons.
  EXPECT_EQ(setup.icon, TD_WARNING_ICON);
  EXPECT_EQ(task_dialog_setup({"", "", MessageIcon::Error, {}}).icon, TD_ERROR_ICON);
  EXPECT_EQ(task_dialog_setup({"", "", MessageIcon::Information, {}}).icon, TD_INFORMATION_ICON);
  // No button at all cannot be shown.
  EXPECT_EQ(show_task_dialog(task_dialog_setup({"", "", MessageIcon::Information, {}}), nullptr), kDialogFailed);
}

TEST(ItemDialogSetup, TakesTheRequestWithWindowsSeparatorsAndNoLongPathPrefix) {
  FileDialogRequest request;
  request.title = "Uložit obrázek";
  // A path with the prefix skips Windows' own normalising, and this one also has forward slashes.
  // The setup drops the four characters of the prefix and turns each slash round, giving
  // C:\Users\jana\Obrázky.
  request.start_folder = "\\\\?\\C:/Users/jana/Obrázky";
  request.file_name = "západ slunce";
  request.file_types = {{"PNG obrázek", "*.png"}, {"JPEG", "*.jpg;*.jpeg"}};
  request.default_extension = "png";
  const ItemDialogSetup save = item_dialog_setup(request);
  // The request sets no mode, so this also pins Save as the default.
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.title, L"Uložit obrázek");
  EXPECT_EQ(save.start_folder, L"C:\\Users\\jana\\Obrázky");
  EXPECT_EQ(save.file_name, L"západ slunce");
  ASSERT_EQ(save.types.size(), 2u);
  EXPECT_EQ(save.types[1].name, L"JPEG");
  // Several patterns stay in one string with their semicolons, the form the common item dialog
  // takes.
  EXPECT_EQ(save.types[1].pattern, L"*.jpg;*.jpeg");
  EXPECT_EQ(save.default_extension, L"png");

  FileDialogRequest open;
  // Multiple choice and folders are asked for together to show that neither switches the other
  // off.
  open.mode = FileDialogRequest::Mode::Open;
  open.multiple = true;
  open.directory = true;
  const ItemDialogSetup folders = item_dialog_setup(open);
  EXPECT_FALSE(folders.save);
  EXPECT_TRUE(folders.multiple);
  EXPECT_TRUE(folders.folders);
  EXPECT_FALSE(folders.title);  // the system's own caption
  // An unset start folder stays without a value instead of becoming an empty path.
  EXPECT_FALSE(folders.start_folder);
}

TEST(LongPathPrefix, GoesOnlyWhereThePathStaysValidWithoutIt) {
  EXPECT_EQ(without_long_path_prefix("\\\\?\\C:\\Users\\a.png"), "C:\\Users\\a.png");
  EXPECT_EQ(without_long_path_prefix("C:\\Users\\a.png"), "C:\\Users\\a.png");
  // Cutting the prefix here would leave UNC\server\share\a.png, a relative path, so the text comes
  // back whole.
  EXPECT_EQ(without_long_path_prefix("\\\\?\\UNC\\server\\share\\a.png"), "\\\\?\\UNC\\server\\share\\a.png");
  // Without the prefix this is 3 + 300 + 4 = 307 characters, over the MAX_PATH limit of 260, so
  // the prefix has to stay.
  const std::string deep = "\\\\?\\C:\\" + std::string(300, 'a') + ".png";
  EXPECT_EQ(without_long_path_prefix(deep), deep);
}

}  // namespace
}  // namespace velumo::platform::win_shell
