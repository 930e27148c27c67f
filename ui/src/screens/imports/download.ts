// A file made in the page handed to the browser as a download. In the desktop window it lands
// in the user's download folder.
export function downloadText(fileName: string, text: string, type: string) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has its own copy by the time the click returns; a moment later is safe.
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}
