// The shared library ZWKQDIMPORT1: every kernel area is linked in whole,
// so each public kernel name defined by an area is exported from here.
// Loading the library runs no start-up code; the first open of a drafting
// file does that.
