// COM objects made here: reference counting and QueryInterface for one
// interface, and the WebView2 handlers built from a callable.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/windows/com_ptr.h"

namespace vemtra::platform::windows {

// Implements IUnknown for `Interface`, whose identifier is `kIid`. Made with
// one reference, which make_com hands to a ComPtr.
template <typename Interface, const IID& kIid>
class ComObject : public Interface {
 public:
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// A copy of `text` the caller frees with CoTaskMemFree, as COM's out texts
// are. E_POINTER without a place to put it, E_OUTOFMEMORY.
inline HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

template <typename T, typename... Args>
ComPtr<T> make_com(Args&&... args) {
  return ComPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

// A WebView2 handler (an interface whose one method is Invoke) that calls
// a function of the same arguments. The engine calls it on the UI thread.
template <typename Handler, const IID& kIid, typename Method = decltype(&Handler::Invoke)>
class Callback;

template <typename Handler, const IID& kIid, typename... Args>
class Callback<Handler, kIid, HRESULT (STDMETHODCALLTYPE Handler::*)(Args...)> final
    : public ComObject<Handler, kIid> {
 public:
  using Function = std::function<HRESULT(Args...)>;
  explicit Callback(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  Function function_;
};

template <typename Handler, const IID& kIid, typename F>
ComPtr<Handler> callback(F&& function) {
  return ComPtr<Handler>::adopt(new Callback<Handler, kIid>(std::forward<F>(function)));
}

}  // namespace vemtra::platform::windows
