// Page entry: takes the element references, registers the listeners, starts the app.
document.addEventListener('DOMContentLoaded', () => {});
