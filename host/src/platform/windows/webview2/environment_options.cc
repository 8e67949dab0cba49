/*
 * Builds the WebView2 environment options the runtime loader reads, as a hand-written COM object
 * whose only real content is the custom scheme registrations. make_environment_options wraps each
 * SchemeRegistration in a SchemeRegistrationObject and hands the loader an EnvironmentOptions
 * holding one reference. The loader queries for the plain or fourth-version interface and reads
 * the fixed browser arguments, language and target version, then the scheme list. Setters for
 * those fixed values answer E_NOTIMPL, while the scheme list and each registration's fields may be
 * replaced. Lifetimes follow COM reference counting, with every list handed out allocated by
 * CoTaskMemAlloc for the caller to free.
 */
#include "platform/windows/webview2/environment_options.h"

#include <atomic>

#include "platform/windows/com_object.h"
#include "platform/windows/win_text.h"

namespace vemtra::platform::webview2 {
namespace {

using windows::ComPtr;
using windows::copy_out;

// Holds one scheme as wide strings; both flags start TRUE and may be changed through their
// setters.
class SchemeRegistrationObject final
    : public windows::ComObject<ICoreWebView2CustomSchemeRegistration,
                                IID_ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistrationObject(const SchemeRegistration& registration)
      : scheme_(windows::widen(registration.scheme)) {
    for (const std::string& origin : registration.allowed_origins) {
      origins_.push_back(windows::widen(origin));
    }
  }

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return copy_out(scheme_, name);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    secure_ = value;
    return S_OK;
  }
  // No origins gives a count of 0 and a null list with S_OK, and nothing is allocated.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    // The caller owns the array and each string in it, and frees them with CoTaskMemFree.
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (list == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < origins_.size(); ++i) {
      // On a failed copy, the strings copied so far and the array are freed, and the
      // out-parameters stay 0 and null.
      if (FAILED(copy_out(origins_[i], &list[i]))) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    // The strings are copied into owned wstrings, so the caller's array need not outlive the call.
    origins_.assign(origins, origins + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    authority_ = value;
    return S_OK;
  }

 private:
  std::wstring scheme_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

// Answers both ICoreWebView2EnvironmentOptions and the fourth version, which
// carries the schemes; the loader asks for the others and does without.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
 public:
  // Each registration starts with one reference, held by schemes_.
  explicit EnvironmentOptions(const std::vector<SchemeRegistration>& schemes) {
    for (const SchemeRegistration& scheme : schemes) {
      schemes_.push_back(windows::make_com<SchemeRegistrationObject>(scheme));
    }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IUnknown answers the first base, so every query for identity yields the same pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    } else if (IsEqualIID(iid, IID_ICoreWebView2EnvironmentOptions4)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // The returned interface carries its own reference, per COM rules.
    AddRef();
    return S_OK;
  }
  // Starts at 1 for the reference make_environment_options adopts; atomic, because the loader may
  // AddRef or Release from other threads.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    // The object deletes itself on the last Release; the private destructor keeps it from being
    // destroyed any other way.
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    // Options the loader may read are answered as fixed values; their setters refuse with
    // E_NOTIMPL.
    return copy_out(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(kTargetRuntimeVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    // CoTaskMemAlloc of zero bytes may answer null, which is accepted only when there are no
    // schemes.
    if (list == nullptr && !schemes_.empty()) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].get();
      // Each handed-out registration carries its own reference, which the caller releases.
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    // Replaces the whole list; the old registrations go when their ComPtrs are cleared.
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i) {
      schemes_.push_back(ComPtr<ICoreWebView2CustomSchemeRegistration>::share(registrations[i]));
    }
    return S_OK;
  }

 private:
  ~EnvironmentOptions() = default;

  std::atomic<ULONG> refs_{1};
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::vector<SchemeRegistration>& schemes) {
  // adopt takes the reference refs_ starts with, so no extra AddRef is made.
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(schemes));
}

}  // namespace vemtra::platform::webview2
