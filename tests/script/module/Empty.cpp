// A library without content: tests load copies of it from folders whose paths they choose.
