// Test access to the component catalog stand-in: registers the build's
// catalog module, fills the catalog with applications and components, and
// reads back objects and their properties through the catalog's own
// interfaces. COM must be initialised on the calling thread.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "com/comadmin.h"

namespace vgsupport {

// Registers <bin>/libVGCatalog.so in the settings store of VG_HOME: "" or
// what failed.
std::string register_catalog(const std::string& bin_dir);

class CatalogTool {
 public:
  struct Object {
    std::string key;
    std::map<std::string, std::string> values;  // the properties asked for; absent when never set
  };
  using Props = std::vector<std::pair<std::string, std::string>>;

  CatalogTool();
  ~CatalogTool();
  CatalogTool(const CatalogTool&) = delete;
  CatalogTool& operator=(const CatalogTool&) = delete;
  HRESULT status() const { return hr_; }

  // Adds and saves an object with its properties ("Name" first) in the
  // collection at path: {} for "Applications", {app} for its components,
  // {app, component} for the component's subscriptions. Its key, or "".
  std::string add(const std::vector<std::string>& path, const Props& props);
  // The stored objects of the collection at path with the named properties.
  std::vector<Object> list(const std::vector<std::string>& path, const std::vector<std::string>& props);
  // One property of the object called name at path ("" when absent).
  std::string value(const std::vector<std::string>& path, const std::string& name, const std::string& prop);

 private:
  ICatalogCollection* open(const std::vector<std::string>& path);
  ICOMAdminCatalog* cat_ = nullptr;
  HRESULT hr_ = E_FAIL;
};

std::string utf8_of(BSTR b);
// A new BSTR of UTF-8 text (the caller frees it).
BSTR bstr_of(const std::string& s);

}  // namespace vgsupport
