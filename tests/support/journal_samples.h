#pragma once

// A journal, movimientos.csv, as the desks write it, for the tests of the cash close.

inline constexpr char journalHeader[] =
    "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n";

// The test day, 2026-12-22, at two windows: ana sells every type but adult on bux1 and voids a
// sale on bux4 whose save failed; luis cancels one of ana's tickets and sells on bux3 and bux5.
// One record is of the day before, a passenger's name holds a comma, quotes and an accent, and
// the last line has no line end, as a desk may be writing it.
inline constexpr char testDayJournal[] =
    "id,fecha,ventanilla,operacion,camion,asiento,tipo,precio,pasajero\r\n"
    "1766330000-1000-1,2026-12-21T19:00:00-06:00,luis@pts/4,venta,bux2,2,A,300,Gil\r\n"
    "1766420000-4242-1,2026-12-22T08:01:00-06:00,ana@pts/3,venta,bux1,1,A,150,"
    "\"L\xC3\xB3pez, \"\"el G\xC3\xBC"
    "ero\"\"\"\r\n"
    "1766420000-4242-2,2026-12-22T08:02:00-06:00,ana@pts/3,venta,bux1,2,E,127.5,Ana\r\n"
    "1766420000-4242-3,2026-12-22T08:03:00-06:00,ana@pts/3,venta,bux1,3,M,112.5,Beto\r\n"
    "1766420000-4242-4,2026-12-22T08:04:00-06:00,ana@pts/3,venta,bux2,1,N,150,Carla\r\n"
    "1766420100-4300-1,2026-12-22T09:00:00-06:00,luis@pts/4,venta,bux3,1,I,450,Dora\r\n"
    "1766420100-4300-2,2026-12-22T09:01:00-06:00,luis@pts/4,venta,bux5,1,E,8.5,Eva\r\n"
    "1766420100-4300-3,2026-12-22T09:02:00-06:00,luis@pts/4,cancelacion,bux1,2,E,127.5,Ana\r\n"
    "1766420000-4242-5,2026-12-22T10:00:00-06:00,ana@pts/3,venta,bux4,1,A,3000,Fer\r\n"
    "1766420000-4242-5,2026-12-22T10:00:01-06:00,ana@pts/3,anulacion,bux4,1,A,3000,Fer\r\n"
    "1766420100-4300-4,2026-12-22T11:00:00-06:00,luis@pts/4,venta,bux5,2,I,3,Hugo\r\n"
    "1766420000-4242-6,2026-12-22T12:00:00-06:00,ana@pts/3,venta,bux1,4,N,75,I\xC3\xB1"
    "aki";
