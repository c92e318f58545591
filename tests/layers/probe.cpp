// Built by the layer tests with TABULON_PROBE_HEADER naming one header: a header of the probe's
// own layer or of a layer below it compiles; one of a layer above is not found.
#include TABULON_PROBE_HEADER
