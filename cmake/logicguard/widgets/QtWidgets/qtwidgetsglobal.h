// Every header of Qt Widgets includes this one first. A library of logic finds this file in its
// place, so a widget header included there stops the build (cmake/PortivaLayers.cmake).
#error "Qt Widgets belong to the window layer: a library of logic includes a widget header"
