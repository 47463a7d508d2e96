import { render } from 'preact';
import './fonts.css';
import './styles.css';
import { current_window } from './platform';
import { keepFocus } from './focus_keeper';
import { MainView } from './views/MainView';
import { PreviewView } from './views/PreviewView';
import { StatusView } from './views/StatusView';
import { viewForLabel } from './view_choice';

const view = viewForLabel(current_window().label);
// The popups are transparent windows: their panels draw the only background.
if (view !== 'main') document.documentElement.classList.add('popup-window');

const root = document.getElementById('root');
if (root) {
  keepFocus(root);
  render(view === 'status' ? <StatusView /> : view === 'preview' ? <PreviewView /> : <MainView />, root);
}
