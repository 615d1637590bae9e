// The update parameters the application server publishes (the result of
// CLIENTUPDATE / get_resource_description), applied to the updater's
// parameters.
//
// Each root attribute is applied only when present and not empty, in this
// order: client_resource_description -> ResData (escaped line breaks turned
// into CR LF); client_update_type_default -> ServerUpdateKind (decimal;
// stored) and isTakedServer; client_share_folder -> Path (stored);
// client_pathes_list -> ExPathes (stored); update_server_ini ->
// ConnectionIni. Then a child client_updater_params whose text is itself an
// XML document: the text of its root's child "ini", when not empty, becomes
// ConnectionIni (taking precedence over update_server_ini).
//
// Raises the XML helpers' errors for a malformed result and EConvertError
// for a kind that is not a number; what was applied before stays applied.
// Main thread only (the parameters are).
#pragma once

#include <QString>

namespace settings {
class TUpdaterParams;
}

namespace update {

void ApplyPublishedParams(const QString& resultText, settings::TUpdaterParams& params);

} // namespace update
