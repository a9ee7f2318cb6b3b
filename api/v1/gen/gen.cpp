// placeholder until identifiers land
