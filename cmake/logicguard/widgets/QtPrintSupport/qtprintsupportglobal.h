// Every header of Qt PrintSupport includes this one first. A library of logic finds this file in
// its place, so a printing header included there stops the build (cmake/PortivaLayers.cmake).
#error "Qt PrintSupport belongs to the window layer: a library of logic includes a print header"
