// Publication: what the server publishes about the client release — the
// resource description (which file masks make up which resource), the update
// parameters and the release folder. Loaded once at start from the
// configuration; read-only afterwards.
#pragma once

#include "ReleaseFolder.h"
#include "ServerConfig.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace appserver {

struct TPublication {
    std::string ResourceDescription; // published text; empty: the client keeps its built-in list
    std::map<std::string, std::vector<std::string>> Masks; // upper-cased resource name -> masks
    std::vector<std::string> ResourceOrder;
    std::string UpdateServerIni;
    std::unique_ptr<TReleaseFolder> Release; // null when no release folder is configured

    // Throws std::runtime_error on an unreadable file or a malformed description.
    static std::shared_ptr<TPublication> Load(const ServerConfig& config);

    // The masks of the named resources, each once; unknown names are returned
    // in `unknown`.
    std::vector<std::string> MasksOf(const std::vector<std::string>& names, std::vector<std::string>& unknown) const;
};

} // namespace appserver
