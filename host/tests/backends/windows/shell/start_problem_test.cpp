// What the user reads when the window cannot start.
#include "backends/windows/shell/start_problem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velumo::platform::win_shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The text and offers_download have to agree: only the missing runtime both ends in a question and
// offers the download, so a box with Yes and No never appears without something to answer.
TEST(StartProblemText, SaysWhatIsMissingAndWhereToGetIt) {
  const std::string runtime = start_problem_text(StartProblem::MissingRuntime, "ignored (0x80070002)");
  EXPECT_THAT(runtime, HasSubstr("Microsoft Edge WebView2 Runtime"));
  EXPECT_THAT(runtime, HasSubstr("https://developer.microsoft.com/microsoft-edge/webview2/"));
  EXPECT_THAT(runtime, HasSubstr("Evergreen"));
  EXPECT_THAT(runtime, HasSubstr("otevřít nyní?"));  // the box asks Yes or No
  EXPECT_TRUE(offers_download(StartProblem::MissingRuntime));

  const std::string loader = start_problem_text(StartProblem::MissingLoader, "cannot load WebView2Loader.dll: x");
  EXPECT_THAT(loader, HasSubstr("chybí soubor WebView2Loader.dll"));
  // The technical detail is kept, in brackets, beside the sentence meant for the user.
  EXPECT_THAT(loader, HasSubstr("(cannot load WebView2Loader.dll: x)"));
  // No question mark may appear, since this problem offers no download to say Yes to.
  EXPECT_THAT(loader, Not(HasSubstr("?")));
  EXPECT_FALSE(offers_download(StartProblem::MissingLoader));

  // Other problems get a general opening followed by the detail word for word, system code
  // included. The whole text is compared, so an added hint would fail here.
  EXPECT_EQ(
      start_problem_text(StartProblem::Other, "cannot create the data folder C:\\x: Access is denied (0x80070005)"),
      "Při spouštění aplikace došlo k chybě: cannot create the data folder C:\\x: Access is denied (0x80070005)");
  EXPECT_FALSE(offers_download(StartProblem::Other));
}

}  // namespace
}  // namespace velumo::platform::win_shell
