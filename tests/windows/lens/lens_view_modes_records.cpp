// The transform records for the viewing-mode tests (see lens_view_modes_tests.cpp).
#include "tests/windows/transform_session.h"

void ResetTransformRecords() { ResetTransformSession(); }
void StartTransformRecords() { StartTransformSession(); }
bool TransformIsProtan() { return Session().Settings.Mode == Protan; }
double TransformSeverity() { return Session().Settings.Severity; }
ColorEffectMatrix ShownColorEffect() { return Session().Effect; }
