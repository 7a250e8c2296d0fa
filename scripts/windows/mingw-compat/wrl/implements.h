// Microsoft::WRL::RuntimeClass, Implements and Make for mingw-w64, whose headers (10.0) have
// ComPtr (wrl/client.h) but not wrl/implements.h. Classic COM only, which is what the WebView2
// SDK's WebView2EnvironmentOptions.h derives its options class from and what the Windows
// backend's own COM objects (event handlers) need: reference counting, and QueryInterface over
// the listed interfaces by their __uuidof (mingw needs __CRT_UUID_DECL for each: see
// webview2_uuidof.h, generated from WebView2.h by scripts/windows/webview2.cmake). No
// IInspectable, weak references, or module object counting.
#pragma once

#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

namespace Microsoft::WRL {

enum RuntimeClassType : unsigned int {
  WinRt = 0x1,
  ClassicCom = 0x2,
  WinRtClassicComMix = WinRt | ClassicCom,
  InhibitWeakReference = 0x4,
  Delegate = ClassicCom,
  InhibitFtmBase = 0x8,
  InhibitRoOriginateError = 0x10,
};

template <unsigned int flags>
struct RuntimeClassFlags {
  static constexpr unsigned int value = flags;
};

namespace Details {

struct ImplementsMarker {};

template <typename T>
constexpr bool is_implements = std::is_base_of_v<ImplementsMarker, T>;

// The interface pointer of `self` for `riid` if element I (an interface, or a nested
// Implements list) provides it.
template <typename I, typename Self>
bool cast_to(Self* self, REFIID riid, void** object) {
  if constexpr (is_implements<I>) {
    return static_cast<I*>(self)->CanCastTo(riid, object);
  } else {
    if (!InlineIsEqualGUID(riid, __uuidof(I))) return false;
    *object = static_cast<I*>(self);
    return true;
  }
}

// The object's IUnknown: that of the first interface of the list.
template <typename I, typename... Rest, typename Self>
IUnknown* first_unknown(Self* self) {
  if constexpr (is_implements<I>) {
    return static_cast<I*>(self)->CastToUnknown();
  } else {
    return static_cast<IUnknown*>(static_cast<I*>(self));
  }
}

}  // namespace Details

template <typename... Interfaces>
class Implements;
template <typename... Interfaces>
class RuntimeClass;

// The interfaces a class implements (or further Implements lists, flattened): their
// QueryInterface lookup, without reference counting.
template <unsigned int flags, typename First, typename... Rest>
class Implements<RuntimeClassFlags<flags>, First, Rest...> : public First, public Rest..., public Details::ImplementsMarker {
  static_assert((flags & WinRt) == 0, "only classic COM is implemented here");

 public:
  bool CanCastTo(REFIID riid, void** object) {
    return Details::cast_to<First>(this, riid, object) || (Details::cast_to<Rest>(this, riid, object) || ...);
  }
  IUnknown* CastToUnknown() { return Details::first_unknown<First, Rest...>(this); }
};

// Without flags: classic COM.
template <typename... Interfaces>
class Implements : public Implements<RuntimeClassFlags<ClassicCom>, Interfaces...> {};

// A reference-counted COM object implementing the listed interfaces; made with Make<T>().
template <unsigned int flags, typename... Interfaces>
class RuntimeClass<RuntimeClassFlags<flags>, Interfaces...> : public Implements<RuntimeClassFlags<flags>, Interfaces...> {
 public:
  RuntimeClass() = default;
  RuntimeClass(const RuntimeClass&) = delete;
  RuntimeClass& operator=(const RuntimeClass&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (InlineIsEqualGUID(riid, __uuidof(IUnknown))) {
      *object = this->CastToUnknown();
    } else if (!this->CanCastTo(riid, object)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RuntimeClass() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// Without flags: classic COM.
template <typename... Interfaces>
class RuntimeClass : public RuntimeClass<RuntimeClassFlags<ClassicCom>, Interfaces...> {};

// A new object with one reference, held by the ComPtr; an empty ComPtr when out of memory.
// (Not through ComPtr::Attach: mingw-w64 10's adds a reference, Microsoft's does not.)
template <typename T, typename... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> object;
  *object.GetAddressOf() = new (std::nothrow) T(std::forward<Args>(args)...);
  return object;
}

}  // namespace Microsoft::WRL
