/*
 * Asks for the parasitics shared by all OTAs and, on request, for a default Wp and Wz that are
 * copied into the elements. The answers go straight into the workspace, and the computed points
 * are dropped at the end even if nothing was changed.
 */
#include "menu/ota_parameters.hpp"

#include "shell/highlight.hpp"
#include "shell/line_editor.hpp"
#include "platform/messages.hpp"

namespace menu {

void setOtaParameters(graph::Workspace& ws) {
    circuit::OtaParameters& ota = ws.ota;
    shell::plainWrite(_("Parâmetros para todos os OTAs do circuito:\n"));
    shell::lineEnd();
    shell::plainWrite(" Gin");
    shell::readReal(ota.otaGin);
    shell::plainWrite(" Go ");
    shell::readReal(ota.otaGo);
    shell::plainWrite(" Cin");
    shell::readReal(ota.otaCin);
    shell::plainWrite(" Co ");
    shell::readReal(ota.otaCo);
    shell::plainWrite(_("\nMudar Wp e Wz \"default\" de todos os OTAs"));
    shell::askYesNo(ota.changeOtaPoleZero);
    if (ota.changeOtaPoleZero) {
        shell::plainWrite("\n Wp");
        shell::readReal(ota.defaultWp);
        shell::plainWrite(" Wz");
        shell::readReal(ota.defaultWz);
        circuit::Circuit& c = ws.circuit;
        // Each element of kind G takes the new pair, which replaces values set for it
        // individually. Answering no leaves the elements untouched.
        for (int k = 1; k <= c.elementCount; ++k) {
            circuit::ElementRecord& e = c.elements[k];
            if (e.kind != circuit::Kind::G) continue;
            e.value[2] = ota.defaultWp;
            e.value[3] = ota.defaultWz;
        }
    }
    // The parasitics enter every VCCS stamp, so every stored solution is stale.
    response::clearComputed(ws.store, ws.settings.segmentCount);
}

}  // namespace menu
