// Stands in for the pages until the front end is built: shows the window and
// the saved theme.
const ipc = window.__VELMORINE_IPC__;
const status = document.getElementById('status');
ipc.invoke('shell:window_show', {}).catch(() => {});
ipc.invoke('get_theme', {}).then(
  (theme) => { status.textContent = 'The front end has not been built yet. Theme: ' + theme; },
  (error) => { status.textContent = 'get_theme failed: ' + error; });
