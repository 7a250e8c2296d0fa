#pragma once
// Reference counting and QueryInterface for the tests' doubles of the SDK's interfaces: an
// object of `Top` that also answers for the interfaces `Top` extends that are listed in
// `Also` (the same pointer: COM interfaces extend one another singly). Made with
// Microsoft::WRL::Make, which hands the first reference to a ComPtr.
#include <webview2_mingw.h>

#include <atomic>

namespace velumo::platform::win_shell::fakes {

template <typename Top, typename... Also>
class ComObject : public Top {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    const bool listed =
        IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(Top)) || (IsEqualIID(iid, __uuidof(Also)) || ...);
    if (!listed || !answers(iid)) return E_NOINTERFACE;
    *object = static_cast<Top*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // The references held, for tests that check that nothing keeps the object.
  [[nodiscard]] ULONG references() const { return references_; }

 protected:
  virtual ~ComObject() = default;
  // A double that plays an older runtime refuses the interfaces that runtime lacks.
  virtual bool answers(REFIID) { return true; }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace velumo::platform::win_shell::fakes
