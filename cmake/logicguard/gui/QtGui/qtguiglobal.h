// Every header of Qt Gui includes this one first. A library of logic that does not name Gui as
// truly needed finds this file in its place, so a Gui header included there stops the build
// (cmake/PortivaLayers.cmake).
#error "Qt Gui belongs to the window layer: a library of logic includes a Gui header"
