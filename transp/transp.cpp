// placeholder: the engine package
