#pragma once
// The zebra-striped data grid.
#include "dbgrid.h"

class Tzebdbgrid : public TCustomDBGrid {
    Q_OBJECT
public:
    explicit Tzebdbgrid(QWidget *parent = nullptr);
};
