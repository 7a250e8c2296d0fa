/*
 * Picks the text by the kind of problem: the one for a missing runtime leaves `detail` out and
 * carries the download address, while the other two put `detail` in.
 */
#include "backends/windows/shell/start_problem.h"

namespace velumo::platform::win_shell {

std::string start_problem_text(StartProblem problem, std::string_view detail) {
  switch (problem) {
    case StartProblem::MissingRuntime:
      return "Velumo nelze spustit, protože v počítači chybí Microsoft Edge WebView2 Runtime (nebo je příliš "
             "stará jeho verze). Velumo v něm zobrazuje celé své okno.\n\n"
             "Runtime je zdarma ke stažení na stránce společnosti Microsoft (verze Evergreen):\n" +
             std::string(kWebView2DownloadUrl) +
             "\n\nPo jeho instalaci Velumo spusťte znovu.\n\nChcete stránku ke stažení otevřít nyní?";
    case StartProblem::MissingLoader:
      return "Velumo nelze spustit, protože vedle programu chybí soubor WebView2Loader.dll, který k němu patří. "
             "Nainstalujte Velumo prosím znovu.\n\n(" +
             std::string(detail) + ")";
    // Leaves the switch for the general text below, which also serves a value outside the
    // enumeration, so a text comes back on every path.
    case StartProblem::Other: break;
  }
  return "Při spouštění aplikace došlo k chybě: " + std::string(detail);
}

}  // namespace velumo::platform::win_shell
