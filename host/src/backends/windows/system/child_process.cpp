/*
 * Starts a process that inherits only the standard handles chosen for it. start_child_process
 * makes inheritable copies, names them in an attribute list built by handle_list_attribute, and
 * passes both to CreateProcessW. The copies and the list are released on return, whether the start
 * succeeded or not, while the process and thread handles go to the caller.
 */
#include "backends/windows/system/child_process.h"

#include <memory>
#include <vector>

#include "backends/windows/system/wide_text.h"

namespace velumo::platform {
namespace {

// An inheritable copy of `handle` for the child (the original keeps its own flags, so
// nothing else of this process becomes inheritable); empty when there is none to copy.
OwnedHandle inheritable_copy(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  // TRUE makes the copy inheritable; the access argument 0 is ignored with DUPLICATE_SAME_ACCESS.
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return {};
  return OwnedHandle(copy);
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    // The list has to be torn down before its memory is freed.
    DeleteProcThreadAttributeList(list);
    HeapFree(GetProcessHeap(), 0, list);
  }
};
using AttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

Result<AttributeList> handle_list_attribute(std::vector<HANDLE>& inherited) {
  SIZE_T size = 0;
  // This call is expected to fail: it only reports the bytes needed for one attribute.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
  if (!raw) return fail(system_error_text(ERROR_NOT_ENOUGH_MEMORY));
  if (!InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
    const DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, raw);
    return fail(system_error_text(error));
  }
  // From here the deleter frees the list, also when the update below fails.
  AttributeList list(raw);
  // The list keeps a pointer to the handle array, not a copy, so the caller's vector must outlive
  // it and stay unchanged.
  if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr))
    return fail(system_error_text(GetLastError()));
  return list;
}

}  // namespace

Result<ChildProcess> start_child_process(const std::wstring& application, std::wstring command_line,
                                         const ChildHandles& handles, DWORD flags) {
  OwnedHandle input = inheritable_copy(handles.input);
  OwnedHandle output = inheritable_copy(handles.output);
  OwnedHandle error = inheritable_copy(handles.error);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // Declared before list, so it is destroyed after it.
  std::vector<HANDLE> inherited;
  for (const auto* handle : {&input, &output, &error}) {
    // The same handle twice in the list is refused; copies are always distinct.
    if (*handle) inherited.push_back(handle->get());
  }
  AttributeList list;
  if (!inherited.empty()) {
    VELUMO_TRY(made, handle_list_attribute(inherited));
    list = std::move(made);
    startup.lpAttributeList = list.get();
    startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
    // A handle that was not given stays null here.
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = error.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  command_line.push_back(L'\0');  // CreateProcessW may write into the line; it must be its own copy
  PROCESS_INFORMATION info{};
  // A handle list works only with inheritance switched on, so both depend on inherited being
  // filled.
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, !inherited.empty(), flags, nullptr,
                      nullptr, &startup.StartupInfo, &info))
    return fail(system_error_text(GetLastError()));
  ChildProcess child;
  child.process.reset(info.hProcess);
  child.thread.reset(info.hThread);
  return child;
}

}  // namespace velumo::platform
