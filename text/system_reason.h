#pragma once

#include <string>
#include <string_view>

// The one table from the system's errno values to the words the person reads. The core words a system failure with
// the system's own text (std::generic_category), so a reason can be matched back to its value wherever it is shown.
namespace qob {

// The reason of an errno value in the language in use: "no existe", "permiso denegado"...; "error del sistema (the
// system's text)" for a value the table does not word.
std::string ErrnoReason(int error);

// The errno value whose system text (std::generic_category) reason is; 0 when it is none of them.
int ErrnoOfReason(std::string_view reason);

}  // namespace qob
