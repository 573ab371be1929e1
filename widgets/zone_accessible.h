#pragma once

namespace qob {

class ZoneLabel;

// Lets screen readers see the zone by its part (ZoneRole): buttons and switches with their actions and state,
// announcers with their latest text. Called whenever a zone is given its part.
void InstallZoneAccessibility(ZoneLabel& zone);

}  // namespace qob
