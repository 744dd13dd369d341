#include "panelhost/core/panel_file.h"

namespace panelhost {

PanelFileContent parsePanelFile(std::string_view) { return PanelFileContent(); }

}  // namespace panelhost
