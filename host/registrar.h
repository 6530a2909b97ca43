// The stand-in host's importer registrar (class CLSID_ILM_ImporterRegistry,
// interface ILM_ImporterRegistry), provided by vghost itself for the running
// process, and the look-up of the importer for a file extension.
//
// The registrar keeps the host's own keys in the settings store:
//   HKLM\Software\Lumetra\Importers\<importer name>   value "CLSID" = {clsid}
//   HKLM\Software\Lumetra\Extensions\<.ext>           default value = importer name
// Importer names are 1 to 64 printable ASCII characters without "\";
// extensions are "." followed by 1 to 15 printable ASCII characters without
// "\", "/" or "."; anything else is refused with E_INVALIDARG (and the
// result VARIANT_FALSE), so that a module can never reach other keys.
#pragma once
#include <string>

#include "com/combase.h"

namespace vghost {

// Registers the registrar's class object for the calling thread (which must
// have initialised COM); returns the cookie for CoRevokeClassObject.
HRESULT registrar_register(DWORD* cookie);

// Finds the importer registered for an extension (with its dot; compared
// without case). S_OK with the importer name and class id;
// REGDB_E_CLASSNOTREG when none is registered or its class id is bad;
// E_OUTOFMEMORY when the settings store could not be read for memory (the
// store noted it: machinefault.h).
HRESULT registrar_find(const std::string& extension, std::string* importer_name, CLSID* clsid);

// True when at least one importer is registered.
bool registrar_has_importers();

}  // namespace vghost
