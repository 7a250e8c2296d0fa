/*
 * Turns a list of scripts into a chain of asynchronous calls: one shared state object holds the
 * place in the list, and each completion handler keeps that object alive and starts the next step,
 * until a step fails or none is left.
 */
#include "backends/windows/shell/webview_scripts.h"

#include <memory>
#include <utility>

#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/injected_scripts.h"

namespace velumo::platform::win_shell {
namespace {

struct ScriptChain {
  ComPtr<ICoreWebView2> view;
  std::vector<std::string> scripts;
  std::size_t next = 0;
  std::function<void(HRESULT)> done;
};

// Answers once: later calls find `done` empty.
void finish_chain(ScriptChain& chain, HRESULT result) {
  if (auto done = std::exchange(chain.done, nullptr)) done(result);
}

void add_next_script(const std::shared_ptr<ScriptChain>& chain) {
  // An empty list is answered here, before add_scripts_in_order() returns. With two scripts `next`
  // goes 0, 1, 2, and the third call ends the chain.
  if (chain->next == chain->scripts.size()) return finish_chain(*chain, S_OK);
  const std::wstring script = wide(chain->scripts[chain->next]);
  auto added =
      make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([chain](HRESULT result, LPCWSTR) {
        if (!chain->done) return S_OK;  // answered already
        if (FAILED(result)) {
          finish_chain(*chain, result);
        } else {
          ++chain->next;
          add_next_script(chain);
        }
        return S_OK;
      });
  const HRESULT started = chain->view->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.Get());
  // A call that did not start is answered here; should its handler run all the same, the test of
  // `done` in it stops the chain.
  if (FAILED(started)) finish_chain(*chain, started);
}

}  // namespace

void add_scripts_in_order(ICoreWebView2* view, std::vector<std::string> scripts, std::function<void(HRESULT)> done) {
  auto chain = std::make_shared<ScriptChain>();
  chain->view = view;
  chain->scripts = top_frame_scripts(scripts);
  chain->done = std::move(done);
  add_next_script(chain);
}

}  // namespace velumo::platform::win_shell
