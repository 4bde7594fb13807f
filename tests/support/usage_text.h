#pragma once

// The usage lines the desk prints after refusing an argument and at the top of its help, as the
// command-line tests expect them.
inline constexpr const char* usageLine =
    "Uso: taquilla [-C CARPETA] [--help | --version | --taquillas | --nuevo-dia]\n"
    "       taquilla [-C CARPETA] --corte [--csv] [AAAA-MM-DD]\n"
    "       taquilla [-C CARPETA] [--impresora DESTINO] [--pasajeros CAMION]\n"
    "       taquilla [-C CARPETA] [--impresora DESTINO] --reimprimir ID\n";
