#include "zebdbgrid.h"

Tzebdbgrid::Tzebdbgrid(QWidget *parent) : TCustomDBGrid(parent) {}
